*********************************************
*   EXTENSION CLASS OF SERVICE               *
*********************************************

The class-of-service cell of an extension lies at 2200 + SID in
the exchange's memory (SID = the station index of the extension).

  Value   Meaning
  -----   ---------------------------------------
   00     internal calls only
   01     local calls
   02     national calls
   03     international calls
   0F     barred (no outgoing calls)

Reading a cell:   gr cd1 ADDR.
Writing a cell:   gw cd1 ADDR DATA.  (answer the question with y.)

The console rewrites these cells itself on the Telephone page; write
by hand only when the console cannot reach the exchange's files.
