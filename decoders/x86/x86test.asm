; Linux test program of incdecode: a 32-bit ELF with no C library that decodes the comp.inc on
; its include path (nasm -I<dir>/) and writes the data to standard output. With
; -DROUTINE=incdecode2 it calls the format 2 routine instead (the include file is then a format 2
; file, and the routine's object is linked in place of incdecode.o).
;
;   nasm -f elf32 -I<dir>/ [-DDESTSIZE=n] [-DDATAPAD=p] [-DROUTINE=name] [-DAFTER=b] [-DLABEL=name]
;        x86test.asm
;   ld -m elf_i386 x86test.o incdecode.o
;
; AFTER (default 0) is the value of the 16 bytes that follow the data (a format 2 routine may read
; 2 of them).
; DESTSIZE is the room for the data (default 1 MB); DATAPAD puts p bytes before the data label,
; so the data need not be aligned. LABEL names the label of a comp.inc that incpack wrote with
; --label: the data are found at that label and DESTSIZE is its NAME_size. Exit status: 0 written; 1 the write failed; 3 the routine
; did not keep ebx or esp; 4 it reports more bytes than DESTSIZE.

bits 32
%ifdef LABEL
%define DATA LABEL
%define DESTSIZE LABEL %+ _size
%else
%define DATA data
%endif
%ifndef DESTSIZE
%define DESTSIZE 1048576
%endif
%ifndef DATAPAD
%define DATAPAD 0
%endif
%ifndef ROUTINE
%define ROUTINE incdecode
%endif
%ifndef AFTER
%define AFTER 0
%endif

extern ROUTINE
global _start

section .text
_start:
    mov [savedesp], esp
    mov esi, DATA
    mov edi, dest
    mov ebx, table
    call ROUTINE
    cmp ebx, table
    jne .clobbered
    cmp esp, [savedesp]
    jne .clobbered
    mov edx, edi
    mov ecx, dest
    sub edx, ecx
    cmp edx, DESTSIZE
    ja .toolong
.write:                         ; write(1, ecx, edx) until all is out
    test edx, edx
    jz .ok
    mov eax, 4
    mov ebx, 1
    int 0x80
    test eax, eax
    jle .failed
    add ecx, eax
    sub edx, eax
    jmp .write
.ok:
    xor ebx, ebx
    jmp .exit
.failed:
    mov ebx, 1
    jmp .exit
.clobbered:
    mov ebx, 3
    jmp .exit
.toolong:
    mov ebx, 4
.exit:
    mov eax, 1
    int 0x80

section .data
    times DATAPAD db 0x5A
%ifndef LABEL
data:
%endif
%include "comp.inc"
    times 16 db AFTER

section .bss
alignb 4
savedesp: resd 1
table:    resd 289             ; incdecode: 289 dwords; incdecode2: 726 bytes
dest:     resb DESTSIZE
