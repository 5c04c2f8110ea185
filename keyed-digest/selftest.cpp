// placeholder, replaced by the self-test
