; LibWeave example: split a line and join it again
NewList Parts.s()
WeaveSplit("one,two,three", ",", Parts())
Debug WeaveJoin(Parts(), " | ")
