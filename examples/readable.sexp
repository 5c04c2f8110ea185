(message [text/plain] "hello\tworld" #616263# |YWJj|
  (to bob!) (size 05:hello) #6g1#)
