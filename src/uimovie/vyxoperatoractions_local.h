#pragma once
// The operator actions of the run loop: arithmetic, logic, string, bit, comparison and
// conversion actions, Random and AsciiToChar. Each takes its operands from the top of the
// operand stack (A on top, B below it), pops them and pushes one result, in single precision
// with wrapping 32-bit integers; entered in the handler table by code.

#include "uimovie/vyxactioninterpreter.h"

class VyxValue;

// Whether a text reads as a number (the test LessThan2, Equals2, ToNumber and isNaN share).
bool VyxIsNumericText(const char* text);
// The not-a-number test: a text that is not numeric, a defined value that is neither a number,
// a text nor null, and (in version 7 only) undefined.
bool VyxIsNotANumber(const VyxValue* value);

using VyxContext = VyxActionInterpreter::LocalContextT;

void _FunctionVyxActionAdd(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionSubtract(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionMultiply(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDivide(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionEquals(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionLessThan(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionAnd(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionOr(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionNot(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionStringEquals(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionStringLength(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionSubString(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionToInteger(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionStringAdd(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionRandom(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionAsciiToChar(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionModulo(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionTypeOf(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionAdd2(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionLessThan2(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionEquals2(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionToNumber(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionToString(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionIncrement(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionDecrement(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionBitAnd(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionBitOr(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionBitXor(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionBitLShift(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionBitRShift(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionStrictEquals(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionGreater(VyxActionInterpreter*, VyxContext*);
