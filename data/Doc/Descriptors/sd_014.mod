*** SD 014  ANSWER ***

Signal descriptor 014: the called party answered; metering starts.
