// placeholder, replaced by the digest engine
