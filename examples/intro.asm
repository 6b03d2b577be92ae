; intro.asm - a raster interrupt, a scroller and a colour table made by !for; SYS 49152
ROW = $0400+12*40       ; the screen row that scrolls
RASTER = $D012
VICCTRL = $D011
VICIRQ = $D019          ; the VIC's interrupt latch
VICMASK = $D01A
BORDER = $D020
CIAICR = $DC0D
PORT = $01              ; the processor port: which ROMs are seen
FRAMES = 100            ; frames before the intro gives the machine back
LINE = 50               ; the raster line of the interrupt
!ZEROPAGE ON
!macro POKE ADR, VAL {
 LDA #VAL
 STA ADR
}
* = $C000
START SEI
 +POKE CIAICR, $7F      ; no timer interrupts
 LDA CIAICR
 +POKE PORT, $35        ; the KERNAL out: the interrupt vector is ours
 +POKE $FFFE, <IRQ
 +POKE $FFFF, >IRQ
 +POKE RASTER, LINE
 LDA VICCTRL            ; bit 8 of the raster line is 0
 AND #$7F
 STA VICCTRL
 +POKE VICMASK, 1
 +POKE VICIRQ, $FF
 CLI
WAIT LDA COUNT
 CMP #FRAMES
 BNE WAIT
 SEI
 +POKE VICMASK, 0
 +POKE VICIRQ, $FF
 +POKE PORT, $37
 +POKE CIAICR, $81
 +POKE BORDER, 14
 CLI
 RTS
!zone irq {
IRQ PHA
 TXA
 PHA
 LDX COUNT
 LDA COLOURS,X
 STA BORDER
 LDX #0                 ; the row one character to the left
SHIFT LDA ROW+1,X
 STA ROW,X
 INX
 CPX #39
 BNE SHIFT
 LDX TEXTPOS
 LDA MESSAGE,X
 BNE PUT
 LDX #0                 ; the end of the message: again from its start
 STX TEXTPOS
 LDA MESSAGE
PUT STA ROW+39
 INC TEXTPOS
 INC COUNT
 +POKE VICIRQ, $FF      ; the interrupt is served
 PLA
 TAX
 PLA
 RTI
}
COUNT !BYTE 0
TEXTPOS !BYTE 0
MESSAGE !SCR "hello from tavro: a scroller in a raster interrupt.   ", 0
COLOURS                 ; 128 colours, eight frames each
!for I, 0, 127 {
 !BYTE I/8
}
