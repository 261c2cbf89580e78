; Constants of the LibWeave resident (Residents\LibWeave.res)
#Weave_Left    = 0
#Weave_Right   = 1
#Weave_Top     = 2
#Weave_Bottom  = 3
#Weave_Version = 100
