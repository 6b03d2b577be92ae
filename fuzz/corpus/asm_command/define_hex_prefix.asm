-DX=0x1000
* = X
 lda #1
