/*
 * Declares the handlers with one common signature, so that a single table can hold them and the
 * run loop can call them alike. The interpreter argument carries the operand stack and constant
 * pool they share; the context carries the stream position, which handlers with operands move on
 * and branches then shift.
 */
#pragma once
// The stack, push and branch actions of the run loop; entered in the handler table by code.

#include "uimovie/vyxactioninterpreter.h"

using VyxContext = VyxActionInterpreter::LocalContextT;

// Pop and the three branches also drain the interpreter when the stack is empty; the pushes do
// not.
void _FunctionVyxActionPop(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushDuplicate(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionStackSwap(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushThis(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushGlobal(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPush0(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPush1(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushGlobalVariable(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushTrue(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushFalse(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushUndefined(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDefineDictionary(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPush(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionBranchAlways(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionBranchIfTrue(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionBranchIfFalse(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushString(VyxActionInterpreter*, VyxContext*);
// The two forms differ only in index width: one byte reaches pool entries 0 to 255, two bytes up
// to 65535.
void _FunctionVyxActionPushStringDictByte(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushStringDictWord(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushFloat(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushByte(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushWord(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPushDWord(VyxActionInterpreter*, VyxContext*);
