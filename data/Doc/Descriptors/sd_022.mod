***   SD 022  ОСВОБОЖДАВАНЕ   ***

Сигнален дескриптор 022: освобождаване на връзката от викания.
The trunk returns to idle after the guard time (300 ms).
