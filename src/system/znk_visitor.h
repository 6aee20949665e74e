#pragma once
// znk::IVisitor: something that is handed objects of one type, one at a time.

namespace znk {

template <typename T>
class IVisitor {
 public:
  virtual ~IVisitor() = default;
  virtual void Visit(T& object) = 0;
};

}  // namespace znk
