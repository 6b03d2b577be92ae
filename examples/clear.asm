; clear.asm - clears the C64 screen to blanks in light blue; load at $C000, start with SYS 49152
SCR0 = $0400      ; screen RAM, four pages
SCR1 = $0500
SCR2 = $0600
SCR3 = $06E8      ; the last page ends at $07E7: the sprite pointers stay
COL0 = $D800      ; colour RAM in use, the same way
COL1 = $D900
COL2 = $DA00
COL3 = $DAE8
BLANK = 32
LBLUE = 14
* = $C000
CLEAR LDA #BLANK
 LDX #0
SLOOP STA SCR0,X
 STA SCR1,X
 STA SCR2,X
 STA SCR3,X
 INX
 BNE SLOOP
 LDA #LBLUE
 LDX #0
CLOOP STA COL0,X
 STA COL1,X
 STA COL2,X
 STA COL3,X
 INX
 BNE CLOOP
 RTS
