#!/usr/bin/env bash
# Refreshes the message catalogues. For the domain "Kestrel-Flash" it
# extracts every text passed to gettext (and every table text marked with
# N_) from the libraries and the program into Kestrel-Flash.pot; the
# toolkit's domain "FX" has FX.pot, kept by hand with the texts the toolkit
# asks for (language_guitest fails on any without a German text and leaves
# the recorded list as its artefact FX-requests.pot). Each template is then
# merged into each language's catalogue (new texts arrive untranslated, texts
# no longer used stay as obsolete entries); the English catalogues are made
# anew, their translations being the texts themselves.
#
#   tools/kestrel-flash/po/update-catalogues.sh
#
# Then translate what it reports as untranslated or fuzzy in <lang>/*.po;
# the build fails while a catalogue does not compile.
set -euo pipefail
PO_DIR=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$PO_DIR/../../.." && pwd)
cd "$ROOT"

SOURCES=()
while IFS= read -r file; do SOURCES+=("$file"); done < <(
  find tessera/source kestrelapi/source tools/common tools/kestrel-flash/source \
    -path '*/tests' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort)

# A helper that hands its argument to gettext is named here as a keyword, so
# the texts given to it are found too.
xgettext --language=C++ --from-code=UTF-8 --keyword=N_ --keyword=FormatPacket:1 \
  --flag=FormatPacket:1:c-format --add-comments=TRANSLATORS: \
  --package-name=Kestrel-Flash --copyright-holder="Quillmark GmbH" \
  --msgid-bugs-address=www.quillmark.de/kestrel --sort-by-file \
  -o "$PO_DIR/Kestrel-Flash.pot" "${SOURCES[@]}"
sed -i 's/charset=CHARSET/charset=UTF-8/' "$PO_DIR/Kestrel-Flash.pot"

for template in "$PO_DIR"/*.pot; do
  domain=$(basename "$template" .pot)
  for dir in "$PO_DIR"/*/; do
    lang=$(basename "$dir")
    catalogue="$dir$domain.po"
    if [ "$lang" = en ]; then
      msginit --no-translator --locale=en -i "$template" -o "$catalogue" 2>/dev/null
    elif [ -f "$catalogue" ]; then
      msgmerge --quiet --update --backup=none --lang="$lang" "$catalogue" "$template"
    else
      msginit --no-translator --locale="$lang" -i "$template" -o "$catalogue"
    fi
    echo "$lang/$domain.po: $(msgfmt --check-format --statistics -o /dev/null "$catalogue" 2>&1)"
  done
done
