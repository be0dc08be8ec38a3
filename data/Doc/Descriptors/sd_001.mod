*** SD 001  SEIZURE ***

Signal descriptor 001: the trunk is seized by the far end.
Expected answer: proceed-to-send within 2 seconds.
