*  SENDING INSTRUCTIONS  *

  01  send the next digit
  02  pause 100 ms
  03  wait for proceed-to-send
  0F  end of the instruction list
