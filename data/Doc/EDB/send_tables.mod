*  SEND TABLES  *

A send table lists the sending instructions used on a trunk group:
digits to send, pauses, and the wait for the far end's signals.
