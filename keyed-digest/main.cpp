// placeholder, replaced by the keyedsum driver
int main() { return 0; }
