; raster.asm - colour bars in border and background until SPACE is pressed; SYS 49152
RASTER = $D012
BORDER = $D020
BACKGR = $D021
CIAPRA = $DC00
CIAPRB = $DC01
FIRST = 100        ; raster line where the bars begin
* = $C000
START SEI          ; no interrupts: the timing stays even
FRAME LDA #FIRST
WAIT CMP RASTER
 BNE WAIT
 LDX #0
BAR STX BORDER     ; one colour per raster line
 STX BACKGR
 LDA RASTER
NEXT CMP RASTER
 BEQ NEXT
 INX
 CPX #16
 BNE BAR
 LDA #0
 STA BORDER
 STA BACKGR
 LDA #$7F          ; keyboard column 7 holds SPACE on bit 4
 STA CIAPRA
 LDA CIAPRB
 AND #$10
 BNE FRAME
 LDA #14           ; back to the start-up colours
 STA BORDER
 LDA #6
 STA BACKGR
 CLI
 RTS
