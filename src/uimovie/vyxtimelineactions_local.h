#pragma once
// The timeline and clip actions of the run loop: frame navigation, play and stop, the current
// target, properties by number, duplicating and removing clips, dragging, URLs, trace, the movie
// clock and target paths; entered in the handler table by code.

#include "uimovie/vyxactioninterpreter.h"

using VyxContext = VyxActionInterpreter::LocalContextT;

void _FunctionVyxActionNextFrame(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPrevFrame(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionPlay(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionStop(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionGotoFrame(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionGotoLabel(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionGotoFrame2(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionCallFrame(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionSetTarget(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionSetTarget2(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionGetProperty(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionSetProperty(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionCloneSprite(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionRemoveSprite(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionStartDragMovie(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionStopDragMovie(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionGetUrl(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionGetUrl2(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionTrace(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionGetTimer(VyxActionInterpreter*, VyxContext*);
void _FunctionVyxActionTargetPath(VyxActionInterpreter*, VyxContext*);

// The shared constant-string number of SWF property `number` (0-21), or -1 outside the table.
int VyxPropertyNameConstant(int number);
