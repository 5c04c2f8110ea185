(3:abc)
