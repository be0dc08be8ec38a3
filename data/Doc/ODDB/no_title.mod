This file has no title line at all.
It is listed in the contents with an empty title.
