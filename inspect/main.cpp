// placeholder, replaced by the parenscan program
int main() { return 0; }
