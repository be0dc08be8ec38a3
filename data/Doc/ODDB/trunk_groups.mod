** TRUNK GROUP TABLE **

Each trunk group has up to four alternates, tried in order when all
trunks of the group are busy. An alternate of 00 ends the list.

  Word 0   first alternate
  Word 1   second alternate
  Word 2   third alternate
  Word 3   fourth alternate

See also: digit analysis (ODDB), send tables (EDB).
