**** MESSAGES: ALARMS ****

ALM 01  POWER SUPPLY FAULT         check the rectifier and the fuses
ALM 02  FAN FAILURE                the shelf temperature will rise
ALM 07  TRUNK GROUP ALL BUSY       traffic exceeds the group's size
ALM 12  CLOCK SYNC LOST            the exchange runs on its own clock
