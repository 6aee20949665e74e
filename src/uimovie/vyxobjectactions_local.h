/*
 * Declares free functions of one shape, each taking the interpreter and a local context and
 * returning nothing, so one function-pointer type can hold any of them. A handler therefore has no
 * return value to report with: its outcome has to be left in the interpreter, the context or other
 * state. The full interpreter header is included because LocalContextT is nested in
 * VyxActionInterpreter, and a nested type can't be named from a forward declaration of its class.
 */
#pragma once
// The object and call actions of the run loop: member access, calls and returns, construction,
// enumeration, function definition, With, the class actions, Throw and Try, and the compact
// call forms; entered in the handler table by code.

#include "uimovie/vyxactioninterpreter.h"

using VyxContext = VyxActionInterpreter::LocalContextT;

// The signatures have to stay identical across the group. Changing the parameters of one
// declaration alone makes it an overload rather than a compile error, and the mismatch with its
// definition shows up only where the name is used or at link time.
void _FunctionVyxActionGetMember(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionSetMember(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushStringGetMember(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushStringSetMember(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionStringDictByteGetMember(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionCallFunction(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionCallMethod(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionReturn(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionNewObject(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionNewMethod(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionInitArray(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionInitObject(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionEnumerate(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDefineFunction(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDefineFunction2(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionWith(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionExtends(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionInstanceOf(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionCastOp(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionImplementsOp(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionThrow(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionTry(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionCallFuncAndPop(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionCallFuncSetVar(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionCallMethodPop(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionCallMethodSetVar(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDictCallFuncPop(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDictCallFuncSetVar(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDictCallMethodPop(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDictCallMethodSetVar(VyxActionInterpreter*, VyxContext*);
