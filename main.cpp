// The program's entry; the main window arrives with the user interface.
int main() { return 0; }
