; LibWeave example: a window with a splitter and a status text
If OpenWindow(0, 100, 100, 400, 300, "LibWeave gadgets")
  CreateStatusBar(0, WindowID(0))
  AddStatusBarField(#PB_Ignore)
  ButtonGadget(1, 0, 0, 0, 0, "Left")
  ButtonGadget(2, 0, 0, 0, 0, "Right")
  WeaveSplitter(3, 5, 5, 390, 260, 1, 2)
  WeaveStatusText(0, "Ready")
  Repeat : Until WaitWindowEvent() = #PB_Event_CloseWindow
EndIf
