// The program of a library's link check (kelvora_add_library): it is linked
// from every object of the library and from what the library links, and
// does nothing. That it links at all is the check.
int main() { return 0; }
