**** MESSAGES: COMMAND ANSWERS ****

E0    command completed
E1    syntax error in the command
E2    parameter out of range
E3    object does not exist
E4    object busy, try again later
