* * *   СТАТУС НА ПОСТ   * * *

Клетката за състояние на поста е на адрес CF29 + SID.

  00   свободен
  01   зает
  02   извън услуга (oos)
  04   наблюдение

Командите force ext nr N oos. и force ext nr N ins. сменят състоянието.
A station out of service answers no calls until it is put back in.
