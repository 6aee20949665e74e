#pragma once
// The variable and register actions of the run loop and the compact forms that end in them;
// entered in the handler table by code.

#include "uimovie/vyxactioninterpreter.h"

using VyxContext = VyxActionInterpreter::LocalContextT;

void _FunctionVyxActionGetVariable(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionSetVariable(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDefineLocal(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDefineLocal2(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDelete(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDelete2(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionStoreRegister(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushThisVariable(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushStringGetVar(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionStringDictByteGetVar(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushStringSetVar(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushZeroSetVar(VyxActionInterpreter*, VyxContext*);
