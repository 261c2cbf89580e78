; LibWeave gadget helpers
XIncludeFile "Residents\LibWeave.pbi"

ProcedureDLL WeaveSplitter(Gadget, x, y, Width, Height, First, Second)
  ProcedureReturn SplitterGadget(Gadget, x, y, Width, Height, First, Second)
EndProcedure

ProcedureDLL WeaveStatusText(Window, Text$)
  ProcedureReturn StatusBarText(Window, 0, Text$)
EndProcedure

ProcedureDLL WeaveToolbar(Window)
  ProcedureReturn CreateToolBar(#PB_Any, WindowID(Window))
EndProcedure
