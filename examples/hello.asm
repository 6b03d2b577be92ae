; hello.asm - prints a greeting through the KERNAL; load at $C000, start with SYS 49152
CHROUT = $FFD2
UPPER = 142
CLS = 147
RETURN = 13
* = $C000
HELLO LDA #UPPER   ; the upper-case set, whichever was on (a start over the link
 JSR CHROUT        ; leaves the lower-case set on)
 LDA #CLS          ; clear the screen, cursor home
 JSR CHROUT
 JSR LETTERS
 LDA #RETURN
 JSR CHROUT
 RTS
; one character per call, PETSCII in the upper-case set
LETTERS LDA #72    ; H
 JSR CHROUT
 LDA #69           ; E
 JSR CHROUT
 LDA #76           ; L
 JSR CHROUT
 JSR CHROUT        ; CHROUT keeps A: L again
 LDA #79           ; O
 JSR CHROUT
 LDA #44           ; ,
 JSR CHROUT
 LDA #32           ; blank
 JSR CHROUT
 LDA #67           ; C
 JSR CHROUT
 LDA #54           ; 6
 JSR CHROUT
 LDA #52           ; 4
 JSR CHROUT
 LDA #33           ; !
 JMP CHROUT        ; its RTS returns for us
