/*
 * Carries out the action instructions that drive timelines, choose a target, read and write clip
 * properties, clone and drag clips, load movies and print traces. Operands come from the action
 * stream, where the position is aligned before the first read, or from the interpreter's stack,
 * which is read with Top and popped once the values have been used. The context holds a holder
 * clip and a current target: the SetTarget pair changes the target, Play and the Goto instructions
 * follow it, and Stop and the single steps stay with the holder.
 */
#include "uimovie/vyxtimelineactions_local.h"

#include <strings.h>

#include <cstring>

#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactionoperands_local.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxdisplaylist_local.h"
#include "uimovie/vyxframecontrols_local.h"
#include "uimovie/vyxglobalfunctions_local.h"
#include "uimovie/vyxlinker_local.h"
#include "uimovie/vyxprimitives.h"

namespace {

using vyxops::AlignPosition;
using vyxops::NewString;
using vyxops::PopUpTo;
using vyxops::ReadOperand;
using vyxops::ReadPointer;
using vyxops::StreamEntries;

// The member name of each SWF property number, as its shared constant string.
constexpr int gaszPropertyNames[] = {
    23 /* _x */,           26 /* _y */,          25 /* _xscale */,      28 /* _yscale */,       2 /* _currentframe */,
    17 /* _totalframes */, 1 /* _alpha */,       21 /* _visible */,     22 /* _width */,        8 /* _height */,
    14 /* _rotation */,    16 /* _target */,     6 /* _framesloaded */, 11 /* _name */,         4 /* _droptarget */,
    20 /* _url */,         9 /* _highquality */, 5 /* _focusrect */,    15 /* _soundbuftime */, 12 /* _quality */,
    24 /* _xmouse */,      27 /* _ymouse */,
};
constexpr int kPropertyCount = sizeof gaszPropertyNames / sizeof gaszPropertyNames[0];
// The property number is the index into the table, so an entry lost or added in the middle would
// shift the names after it.
static_assert(kPropertyCount == 22);

// GetUrl copies its URL into a buffer of this size; longer URLs are refused.
constexpr size_t kUrlBufferSize = 1024;

void Print(const char* line) {
  // The line goes through "%s" because a traced text may hold percent signs, which a format string
  // would act on.
  if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("%s", line);
}

QelStringC TextOf(const VyxValue* v) {
  QelStringC text;
  v->toString(text);
  return text;
}

bool IsDefinedOfType(const VyxValue* v, uint32_t type) { return v && !v->isUndefined() && v->getVtblIndex() == type; }

VyxCIH* DefinedHolder(VyxValue* v) {
  VyxCIH* holder = VyxCIH::FromValue(v);
  return holder && !holder->isUndefined() ? holder : nullptr;
}

// The clip of the target rule: the current target when it is a clip, else the holder.
VyxCIH* TargetRule(VyxContext* context) {
  if (VyxCIH* target = DefinedHolder(context->currentTarget)) return target;
  return context->holder;
}

VyxCharacterSpriteInstBase* Timeline(VyxCIH* clip) {
  if (!clip || clip->isUndefined() || !clip->getInstance()) return nullptr;
  const uint32_t type = clip->getVtblIndex();
  // The cast below is valid for these two holder types; other characters, such as text fields,
  // have another instance class.
  if (type != kVyxTypeCIHSprite && type != kVyxTypeCIHMovie) return nullptr;
  return static_cast<VyxCharacterSpriteInstBase*>(clip->getInstance());
}

void SetPlaying(VyxCIH* clip, bool playing) {
  if (VyxCharacterSpriteInstBase* sprite = Timeline(clip)) sprite->setPlaying(playing);
}

// A clip whose timeline runs, not a bare level holder.
bool IsPlayable(const VyxCIH* holder) {
  return holder && !holder->isUndefined() && holder->getVtblIndex() != kVyxTypeCIHBare;
}

void JumpAndStop(VyxCIH* clip, int frame) {
  if (!clip) return;
  // The stop follows the jump, so the clip ends stopped whatever the jump does to its playing
  // state.
  clip->jumpToFrame(frame);
  SetPlaying(clip, false);
}

void StepFrame(VyxContext* context, int step) {
  VyxCharacterSpriteInstBase* sprite = Timeline(context->holder);
  if (!sprite) return;
  JumpAndStop(context->holder, sprite->getCurrentFrame() + step);
}

// The frame a GotoFrame2 or CallFrame value names: an integer, or a 'clip:label' text looked up
// in the named clip's timeline; -1 for none.
int FrameOf(VyxValue* value, VyxContext* context) {
  // An integer is taken as the frame unchanged; a number of another type ends as -1, which both
  // callers treat as nothing to do.
  if (IsDefinedOfType(value, kVyxTypeInteger)) return value->toInteger();
  if (!IsDefinedOfType(value, kVyxTypeString) && !IsDefinedOfType(value, kVyxTypeStringObject)) return -1;
  const QelStringC text = TextOf(value);
  VyxValue* object = nullptr;
  QelStringC label;
  VyxActionInterpreter::getContext(context->holder, context->currentTarget, &text, &object, label);
  VyxCIH* clip = DefinedHolder(object);
  if (!clip || (clip->getVtblIndex() != kVyxTypeCIHSprite && clip->getVtblIndex() != kVyxTypeCIHMovie)) return -1;
  return VyxMovie::labelToFrame(clip->getCharacter(), &label);
}

void SetTargetTo(VyxContext* context, VyxValue* target) {
  // The new target gains its reference before the old one is released, so setting the same value
  // again cannot free it in between. A null target brings TargetRule back to the holder.
  if (target) target->AddRef();
  if (context->currentTarget) context->currentTarget->Release();
  context->currentTarget = target;
  context->withEnd = nullptr;
}

// Walks up from the holder while the text goes on with '..'; whatever follows is not read, so a
// leading '/' stays at the holder and '../..' goes up one level.
VyxValue* WalkUp(VyxCIH* holder, const char* text) {
  VyxCIH* clip = holder;
  // A turn uses up two characters, so "../.." goes up once and ends at the slash, while "...."
  // goes up twice. A clip without a parent stays where it is.
  for (const char* p = text; clip && p[0] == '.' && p[1] == '.'; p += 2) {
    if (clip->getParent()) clip = clip->getParent();
  }
  return clip;
}

// The length test comes first, since url + length - 4 would point before the start of a shorter
// text.
bool EndsWithSwf(const char* url, size_t length) { return length >= 4 && strcasecmp(url + length - 4, ".swf") == 0; }

void LoadMovie(const QelStringC& name, const char* target) {
  if (gpLinker) gpLinker->Load(name.c_str(), target);
}

}  // namespace

// Gives an index into StringPool::saConstant: 0 gives 23 for _x, 21 gives 27 for _ymouse, and 22
// or a negative number gives -1.
int VyxPropertyNameConstant(int number) {
  return number >= 0 && number < kPropertyCount ? gaszPropertyNames[number] : -1;
}

void _FunctionVyxActionNextFrame(VyxActionInterpreter*, VyxContext* context) { StepFrame(context, 1); }

void _FunctionVyxActionPrevFrame(VyxActionInterpreter*, VyxContext* context) { StepFrame(context, -1); }

void _FunctionVyxActionPlay(VyxActionInterpreter*, VyxContext* context) {
  if (IsPlayable(context->holder)) SetPlaying(TargetRule(context), true);
}

void _FunctionVyxActionStop(VyxActionInterpreter*, VyxContext* context) {
  if (IsPlayable(context->holder)) SetPlaying(context->holder, false);
}

void _FunctionVyxActionGotoFrame(VyxActionInterpreter* interpreter, VyxContext* context) {
  AlignPosition(context);
  const int32_t frame = int32_t(ReadOperand<uint32_t>(context));
  JumpAndStop(TargetRule(context), frame);
  interpreter->DrainIfStackEmpty();
}

void _FunctionVyxActionGotoLabel(VyxActionInterpreter*, VyxContext* context) {
  AlignPosition(context);
  // The pointer is read before the early return, so the stream stands past the operand even when
  // nothing is done.
  const char* text = ReadPointer<const char>(context);
  VyxCIH* clip = TargetRule(context);
  if (!clip || !text) return;
  const QelStringC label(text);
  const int frame = VyxMovie::labelToFrame(clip->getCharacter(), &label);
  // An unknown label leaves the clip at its frame, playing or stopped as before.
  if (frame != -1) JumpAndStop(clip, frame);
}

void _FunctionVyxActionGotoFrame2(VyxActionInterpreter* interpreter, VyxContext* context) {
  AlignPosition(context);
  const uint32_t play = ReadOperand<uint32_t>(context);
  // The frame is on the stack and the play word in the stream: a nonzero word sets the clip
  // playing after the jump, zero stops it there.
  const int frame = FrameOf(interpreter->Top(), context);
  if (frame >= 0) {
    if (VyxCIH* clip = TargetRule(context)) {
      clip->jumpToFrame(frame);
      SetPlaying(clip, play != 0);
    }
  }
  PopUpTo(interpreter, 1);
}

void _FunctionVyxActionCallFrame(VyxActionInterpreter* interpreter, VyxContext* context) {
  // The frame is worked out while its value is still on the stack, and its actions run after the
  // pop, so they start without this operand.
  const int frame = FrameOf(interpreter->Top(), context);
  PopUpTo(interpreter, 1);
  if (frame >= 0 && Timeline(context->holder)) VyxMovie::runFrameActions(context->holder, frame);
}

void _FunctionVyxActionSetTarget(VyxActionInterpreter*, VyxContext* context) {
  AlignPosition(context);
  const char* text = ReadPointer<const char>(context);
  if (!text || !text[0]) {
    SetTargetTo(context, nullptr);
    return;
  }
  if (text[0] == '.' || text[0] == '/') {
    SetTargetTo(context, WalkUp(context->holder, text));
    return;
  }
  QelStringC path(text);
  // "menu/" is looked up as "menu". The search gets the holder and no current target, whereas
  // SetTarget2 passes the current one too.
  path.TrimRight("/");
  SetTargetTo(context, VyxActionInterpreter::getObject(context->holder, nullptr, &path));
}

void _FunctionVyxActionSetTarget2(VyxActionInterpreter* interpreter, VyxContext* context) {
  const QelStringC text = TextOf(interpreter->Top());
  if (text.GetLength() == 0) {
    SetTargetTo(context, nullptr);
  } else {
    SetTargetTo(context, VyxActionInterpreter::getObject(context->holder, context->currentTarget, &text));
  }
  PopUpTo(interpreter, 1);
}

void _FunctionVyxActionGetProperty(VyxActionInterpreter* interpreter, VyxContext* context) {
  const int number = interpreter->Top(0)->toInteger();
  VyxValue* clip = nullptr;
  VyxActionInterpreter::valueToObject(context->holder, context->currentTarget, interpreter->Top(1), &clip);
  const int name = VyxPropertyNameConstant(number);
  if (name < 0) Print("--VyxWarning-- GetProperty with a property number outside 0-21 is ignored\n");
  VyxValue* value = gpUndefinedValue;
  if (clip && name >= 0) {
    value = interpreter->getVariable(clip, context->currentTarget, &StringPool::saConstant[name], 1, 1, 0);
  }
  // The value needs a reference of its own across the pop: it may be newly made, or held by the
  // very operands being popped. Once pushed, it is left to the stack.
  value->AddRef();
  PopUpTo(interpreter, 2);
  interpreter->Push(value);
  value->Release();
}

void _FunctionVyxActionSetProperty(VyxActionInterpreter* interpreter, VyxContext* context) {
  VyxValue* value = interpreter->Top(0);
  const int number = interpreter->Top(1)->toInteger();
  VyxValue* clip = nullptr;
  VyxActionInterpreter::valueToObject(context->holder, context->currentTarget, interpreter->Top(2), &clip);
  const int name = VyxPropertyNameConstant(number);
  if (name < 0) {
    Print("--VyxWarning-- SetProperty with a property number outside 0-21 is ignored\n");
  } else if (clip) {
    interpreter->setVariable(clip, context->currentTarget, &StringPool::saConstant[name], value, 1, 1, 0);
  }
  PopUpTo(interpreter, 3);
}

void _FunctionVyxActionCloneSprite(VyxActionInterpreter* interpreter, VyxContext* context) {
  const int depth = interpreter->Top(0)->toInteger();
  VyxValue* newName = interpreter->Top(1);
  VyxValue* source = interpreter->Top(2);
  // From the top, the operands are depth, new name and source; the values are borrowed from the
  // stack, so the pop has to wait for the clone.
  interpreter->_doCloneSprite(context->holder, context->currentTarget, source, newName, depth, nullptr);
  PopUpTo(interpreter, 3);
}

void _FunctionVyxActionRemoveSprite(VyxActionInterpreter* interpreter, VyxContext* context) {
  VyxValue* top = interpreter->Top();
  VyxValue* object = nullptr;
  if (!top->isUndefined()) VyxActionInterpreter::valueToObject(context->holder, context->currentTarget, top, &object);
  VyxCIH* clip = DefinedHolder(object);
  // The clip is removed through its parent's display list, so a clip without a parent is left in
  // place.
  VyxDisplayList* list = clip && clip->getParent() ? clip->getParent()->getDisplayList() : nullptr;
  if (list) list->removeClonedObject(clip);
  PopUpTo(interpreter, 1);
}

void _FunctionVyxActionStartDragMovie(VyxActionInterpreter* interpreter, VyxContext* context) {
  VyxValue* named = interpreter->Top(0);
  VyxValue* lock = interpreter->Top(1);
  VyxValue* constrain = interpreter->Top(2);
  VyxValue* clip = named;
  if (IsDefinedOfType(named, kVyxTypeString) || IsDefinedOfType(named, kVyxTypeStringObject)) {
    const QelStringC text = TextOf(named);
    VyxValue* object = nullptr;
    QelStringC member;
    VyxActionInterpreter::getContext(context->holder, context->currentTarget, &text, &object, member);
    clip = object ? interpreter->getVariable(object, nullptr, &member, 1, 1, 0) : gpUndefinedValue;
  }
  // When this is true, four more operands, the rectangle, lie below the first three; Top(3) to
  // Top(6) are read in that case alone.
  const bool constrained = IsDefinedOfType(constrain, kVyxTypeInteger) && constrain->toInteger() != 0;
  if (gpPool) {
    gpPool->startDrag(VyxCIH::FromValue(clip), IsDefinedOfType(lock, kVyxTypeInteger) && lock->toInteger() != 0);
    if (constrained) {
      gpPool->dragConstraint = VyxRect{interpreter->Top(6)->toFloat(), interpreter->Top(5)->toFloat(),
                                       interpreter->Top(4)->toFloat(), interpreter->Top(3)->toFloat()};
      gpPool->dragConstrained = true;
    }
  }
  // The count depends on the operand and not on gpPool, so the stack stays level without a pool: 3
  // operands, or 7 with the rectangle.
  PopUpTo(interpreter, constrained ? 7 : 3);
}

void _FunctionVyxActionStopDragMovie(VyxActionInterpreter*, VyxContext*) {
  if (gpPool) gpPool->stopDrag();
}

void _FunctionVyxActionGetUrl(VyxActionInterpreter*, VyxContext* context) {
  AlignPosition(context);
  const char* url = ReadPointer<const char>(context);
  const char* target = ReadPointer<const char>(context);
  if (!url) url = "";
  if (!target) target = "";
  // The scan stops at 1024 characters: a length of 1023 still passes, and 1024 means that no end
  // was found within the limit.
  const size_t length = strnlen(url, kUrlBufferSize);
  if (length >= kUrlBufferSize) {
    Print("--VyxWarning-- GetUrl with a URL of 1024 characters or more is ignored\n");
    return;
  }
  // The order decides: a URL taken as a command is not loaded as a movie even if it ends in .swf.
  // "hud.swf", 7 characters long, loads "hud", an empty URL passes an empty name, and other URLs
  // do nothing.
  if (isFSCommand(url)) {
    doFSCommand(url, target);
  } else if (EndsWithSwf(url, length)) {
    LoadMovie(QelStringC(url).Left(int(length) - 4), target);
  } else if (length == 0) {
    LoadMovie(QelStringC(), target);
  }
}

void _FunctionVyxActionGetUrl2(VyxActionInterpreter* interpreter, VyxContext* context) {
  VyxValue* targetValue = interpreter->Top(0);
  const QelStringC url = TextOf(interpreter->Top(1));
  const QelStringC targetText = TextOf(targetValue);
  if (isFSCommand(url.c_str())) {
    doFSCommand(url.c_str(), targetText.c_str());
  } else if (url.GetLength() == 0 || EndsWithSwf(url.c_str(), url.GetLength())) {
    QelStringC path = targetText;
    VyxValue* named = interpreter->getVariable(context->holder, context->currentTarget, &targetText, 1, 1, 0);
    // When the target text leads to a clip, the clip's own name replaces it; else the text goes to
    // the linker as written.
    if (VyxCIH* clip = DefinedHolder(named)) VyxActionInterpreter::getName(clip, path);
    LoadMovie(url.GetLength() ? url.Left(int(url.GetLength()) - 4) : QelStringC(), path.c_str());
  } else {
    VyxValue* object = targetValue;
    if (IsDefinedOfType(targetValue, kVyxTypeString)) {
      object = interpreter->getVariable(context->holder, context->currentTarget, &targetText, 1, 1, 0);
    }
    // Held during the load, because an object found by name may have no other owner that keeps it
    // until the load returns.
    object->AddRef();
    loadVariables(object, context->currentTarget, &url);
    object->Release();
  }
  PopUpTo(interpreter, 2);
}

void _FunctionVyxActionTrace(VyxActionInterpreter* interpreter, VyxContext*) {
  VyxValue* top = interpreter->Top();
  QelStringC line("VyxTrace: ");
  // Undefined is kept away from toString: the word is printed for movie version 7, and for other
  // versions the line ends after the prefix.
  if (top->isUndefined()) {
    if (VyxGetSwfVersion() == 7) line += "undefined";
  } else {
    line += TextOf(top);
  }
  line += "\n";
  Print(line.c_str());
  PopUpTo(interpreter, 1);
}

void _FunctionVyxActionGetTimer(VyxActionInterpreter* interpreter, VyxContext*) {
  interpreter->Push(VyxInteger::Create(int32_t(gnCurTick)));
}

void _FunctionVyxActionTargetPath(VyxActionInterpreter* interpreter, VyxContext* context) {
  VyxValue* object = nullptr;
  VyxActionInterpreter::valueToObject(context->holder, context->currentTarget, interpreter->Top(), &object);
  VyxValue* path = gpUndefinedValue;
  // A clip gives its name, another object gives the empty text, and an operand that resolves to
  // nothing gives undefined.
  if (VyxCIH* clip = DefinedHolder(object)) {
    QelStringC name;
    VyxActionInterpreter::getName(clip, name);
    path = NewString(name.c_str());
  } else if (object) {
    path = NewString("");
  }
  // A newly made string has no owner until it is pushed, so it is referenced across the pop, as in
  // GetProperty.
  path->AddRef();
  PopUpTo(interpreter, 1);
  interpreter->Push(path);
  path->Release();
}
