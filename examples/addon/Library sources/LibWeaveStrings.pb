; LibWeave string helpers
; Build with the PureBasic library maker into PureLibraries\UserLibraries\LibWeaveStrings

ProcedureDLL.s WeaveTrim(Text$)
  ProcedureReturn Trim(Text$)
EndProcedure

ProcedureDLL WeaveSplit(Text$, Separator$, List Parts.s())
  Protected i, n = CountString(Text$, Separator$) + 1
  ClearList(Parts())
  For i = 1 To n
    AddElement(Parts())
    Parts() = StringField(Text$, i, Separator$)
  Next
  ProcedureReturn n
EndProcedure

ProcedureDLL.s WeaveJoin(List Parts.s(), Separator$)
  Protected Result$
  ForEach Parts()
    If ListIndex(Parts()) > 0 : Result$ + Separator$ : EndIf
    Result$ + Parts()
  Next
  ProcedureReturn Result$
EndProcedure

ProcedureDLL.s WeaveReplaceAll(Text$, Find$, With$)
  ProcedureReturn ReplaceString(Text$, Find$, With$)
EndProcedure
