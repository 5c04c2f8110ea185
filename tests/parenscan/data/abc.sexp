(3:abc)(3:def)(1:x)
