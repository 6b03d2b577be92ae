; message.asm - a message through a pointer on page zero, then a table; load at $C000, SYS 49152
CHROUT = $FFD2
BORDER = $D020
PTR = $FB                ; two bytes on page zero: the address of the message
!ZEROPAGE ON             ; PTR is known here, so LDA (PTR),Y and STA PTR take zero page
* = $C000
START LDA #<MESSAGE
 STA PTR
 LDA #>MESSAGE
 STA PTR+1
 LDY #0
NEXT LDA (PTR),Y         ; one character after the other, up to the 0
 BEQ SHOWN
 JSR CHROUT
 INY
 BNE NEXT
SHOWN LDX #COUNT-1       ; the border through the colours of the table, the last one stays
CYCLE LDA COLOURS,X
 STA BORDER
 DEX
 BPL CYCLE
 RTS
MESSAGE !PET 147, "hello from tavro.", 13
 !PET "table of ", '0'+COUNT, " colours.", 13, 0
COLOURS !BYTE 6, 14, 3, 1
COUNT = *-COLOURS
