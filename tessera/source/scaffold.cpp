// Always returns 0; it takes no arguments and changes nothing.
int kestrelScaffold() { return 0; }
