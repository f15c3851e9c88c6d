# Sourced by the static checks: what CallVeltCreateApi must keep to restore the stack from its
# own frame whatever the vendor's export removed (updater/velt_create_call.cpp says why).
#
# velt_call_frame_faults: reads the routine's disassembly (i686 objdump -d --no-show-raw-insn,
# AT&T syntax, the routine alone) on stdin and prints each thing it relies on that the code no
# longer keeps, one a line; prints nothing for a routine that keeps them all. Returns 1 when it
# printed anything.
velt_call_frame_faults() {
  local code first last after faults=""
  code=$(sed -n 's/^ *[0-9a-f]*:\t//p' | grep -v -x 'nop\|xchg *%ax,%ax\|lea *0x0.*' | tr -s ' \t' ' ' |
         sed 's/ *$//')
  first=$(echo "$code" | head -2 | tr '\n' ';')
  last=$(echo "$code" | tail -2 | tr '\n' ';')
  [ "$first" = "push %ebp;mov %esp,%ebp;" ] ||
    faults+="no frame pointer: it begins with '$first'"$'\n'
  echo "$code" | grep -q '^call \*0x8(%ebp)$' ||
    faults+="no call through the pointer argument, reached from the frame pointer"$'\n'
  echo "$code" | grep -q '^jmp \*' && faults+="a tail jump to the export"$'\n'
  [ "$last" = "leave;ret;" ] || faults+="it does not leave through its frame: it ends with '$last'"$'\n'
  # After the call the stack pointer may be 4 bytes off: nothing may be read or written through
  # it (an operand based on %esp, or a pop) until leave has put it back from the frame.
  after=$(echo "$code" | sed -n '/^call \*/,$p' | sed '1d' | head -n -2 |
          grep -E '\(%esp[,)]|^pop' || true)
  [ -z "$after" ] ||
    faults+="stack-pointer-relative access after the call: $(echo "$after" | tr '\n' ';')"$'\n'
  printf '%s' "$faults"
  [ -z "$faults" ]
}
