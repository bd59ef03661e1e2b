/*
 * Evaluates an arithmetic expression given as text, with + - * / ^, postfix "!", parentheses and
 * six functions. The constructor strips blanks, and Evaluate then checks the characters and
 * parentheses, splits the text into tokens, checks which token may follow which, and computes with
 * one stack of numbers and one of pending operators. Each stage relies on the ones before it, so
 * their order matters. Any failure ends the evaluation with a CCalcException that carries a
 * message, a position and a code. FormatCalcResult stands apart and turns a result into text.
 */
#include "toolbox/calc_expression.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// Tokenize stores the index found here as the token's function, and ApplyFunction switches on it,
// so the order must match the kSin, kCos and following constants.
constexpr std::array<const char*, 6> kFunctionNames = {"sin", "cos", "tan", "log", "ln", "sqrt"};
// Below this an operand counts as not read at all.
constexpr double kTiny = 2.220446e-16;
// 171! no longer fits a double.
constexpr double kFirstInfiniteFactorial = 171.0;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// strchr also finds the terminating zero of its list, so '\0' has to be excluded separately.
bool IsOperatorChar(char c) { return std::strchr("+-*/^", c) != nullptr && c != '\0'; }
// The characters that end a function name.
bool EndsName(char c) { return IsDigit(c) || (c != '\0' && std::strchr("!()*+-/^", c) != nullptr); }

// A function binds tighter than any operator, so sin2^2 is (sin 2)^2.
int Precedence(const CCalcExpression::Token& t) {
  if (t.type == CCalcExpression::kFunction) return 4;
  switch (t.symbol) {
    case '+':
    case '-': return 1;
    case '*':
    case '/': return 2;
    case '^': return 3;
    default: return 0;
  }
}

double Factorial(double x) {
  if (std::isnan(x) || x != std::floor(x)) throw CCalcException("阶乘应为整数", 0, 0);
  if (x < 0) throw CCalcException("阶乘应为非负数", 0, 0);
  // Tested before the loop, so the loop runs at most 169 times and an infinite x returns here
  // instead of looping for ever. For 0 and 1 the loop does not run and the result is 1.
  if (x >= kFirstInfiniteFactorial) return std::numeric_limits<double>::infinity();
  double result = 1;
  for (double n = x; n >= 2; n -= 1) result *= n;
  return result;
}

double ApplyFunction(int function, double x) {
  switch (function) {
    // The standard functions take their angle in radians.
    case CCalcExpression::kSin: return std::sin(x);
    case CCalcExpression::kCos: return std::cos(x);
    case CCalcExpression::kTan: return std::tan(x);
    case CCalcExpression::kLog:
      if (x <= 0) throw CCalcException("对数不应为非负数", 0, 0);
      return std::log10(x);
    case CCalcExpression::kLn:
      if (x <= 0) throw CCalcException("对数不应为非负数", 0, 0);
      return std::log(x);
    default:
      if (x <= 0) throw CCalcException("开方不应为非负数", 0, 0);
      return std::sqrt(x);
  }
}

double ApplyOperator(char op, double x, double y) {
  switch (op) {
    case '+': return x + y;
    case '-': return x - y;
    case '*': return x * y;
    case '/':
      if (y == 0) throw CCalcException("除数不应为0", 0, 0);
      return x / y;
    default: return std::pow(x, y);
  }
}

// Applies the operator-stack entry on top to the numbers.
void ApplyTop(std::vector<CCalcExpression::Token>& ops, std::vector<double>& numbers) {
  // The entry must be a function or an operator. A "(" would reach ApplyOperator and be computed
  // as a power, so callers test for it first.
  const CCalcExpression::Token op = ops.back();
  ops.pop_back();
  if (op.type == CCalcExpression::kFunction) {
    if (numbers.empty()) throw CCalcException("获取操作数失败", 0, 5);
    numbers.back() = ApplyFunction(op.function, numbers.back());
    return;
  }
  if (numbers.size() < 2) throw CCalcException("获取操作数失败", 0, 5);
  // The right operand was pushed last and comes off first: for 8-3 the stack holds 8, 3, so y is 3
  // and the 8 is replaced by 5.
  const double y = numbers.back();
  numbers.pop_back();
  numbers.back() = ApplyOperator(op.symbol, numbers.back(), y);
}

}  // namespace

CCalcExpression::CCalcExpression(const std::string& text) {
  expression_.reserve(text.size());
  for (const char c : text) {
    // Blanks vanish even inside a number, so "1 2" is read as 12, and character positions in
    // errors count in the stripped text.
    if (c != ' ' && c != '\t') expression_.push_back(c);
  }
}

std::string CCalcExpression::TokenText(const Token& token) {
  switch (token.type) {
    case kNumber: {
      char buffer[64];
      // Six significant digits are kept, so 1234567 appears in a message as 1.23457e+06.
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, token.number,
                                     std::chars_format::general, 6);
      return std::string(buffer, end.ptr);
    }
    case kFunction: return kFunctionNames[static_cast<size_t>(token.function)];
    default: return std::string(1, token.symbol);
  }
}

double CCalcExpression::Evaluate() {
  // Tokenize appends, so without this a second Evaluate would compute on the old tokens plus the
  // new ones.
  tokens_.clear();
  CheckCharacters();
  CheckParentheses();
  Tokenize();
  CheckOrder();
  return Compute();
}

void CCalcExpression::CheckCharacters() const {
  // The letters are exactly those used in the six function names. A new function may need more of
  // them here, and "1e5" is refused because of its e.
  static constexpr std::string_view kAllowed = "0123456789!()*+-./^acgilnoqrst";
  for (size_t i = 0; i < expression_.size(); ++i) {
    if (kAllowed.find(expression_[i]) == std::string_view::npos) {
      throw CCalcException("非法字符", static_cast<int>(i), 3);
    }
  }
}

void CCalcExpression::CheckParentheses() const {
  int open = 0;
  for (size_t i = 0; i < expression_.size(); ++i) {
    if (expression_[i] == '(') ++open;
    if (expression_[i] == ')') {
      // Testing before the decrement catches a wrong order as well as a wrong count: ")(" fails at
      // position 0 although its numbers match.
      if (open == 0) {
        throw CCalcException("括号个数不匹配或右括号在左括号之前出现", static_cast<int>(i), 1);
      }
      --open;
    }
  }
  if (open != 0) throw CCalcException("括号个数不匹配", static_cast<int>(expression_.size()), 1);
}

void CCalcExpression::Tokenize() {
  const std::string& s = expression_;
  const size_t n = s.size();
  // Starting with '*' makes a sign at the very beginning count as one that follows an operator, so
  // "-3" becomes a single number.
  char previous = '*';  // the last character of the previous token
  size_t i = 0;
  while (i < n) {
    const char c = s[i];
    const bool sign = c == '+' || c == '-';
    if (sign && i + 1 == n) throw CCalcException("无意义的运算符", static_cast<int>(i), 2);
    // A sign belongs to the number only after "(" or an operator. In "2--3" the first minus
    // follows 2 and is an operator, the second follows a minus and gives -3, so the result is 5.
    const bool signed_number =
        sign && std::strchr("(*+-/^", previous) != nullptr && IsDigit(s[i + 1]);
    if (signed_number || IsDigit(c)) {
      size_t j = signed_number ? i + 1 : i;
      bool point = false;
      // Unsigned zeros such as "0.00" skip the parser, because the kTiny test below would refuse
      // their value.
      bool only_zeros = !signed_number;
      for (; j < n && (IsDigit(s[j]) || s[j] == '.'); ++j) {
        if (s[j] == '.') {
          if (point) throw CCalcException("小数点过多", static_cast<int>(j), 4);
          point = true;
        } else if (s[j] != '0') {
          only_zeros = false;
        }
      }
      double value = 0;
      if (!only_zeros) {
        // from_chars takes no "+"; it reads the C locale's form always.
        const char* first = s.data() + (c == '+' ? i + 1 : i);
        const auto parsed = std::from_chars(first, s.data() + j, value);
        // Also refuses a number too large for a double, which from_chars reports as an error.
        if (parsed.ec != std::errc() || parsed.ptr != s.data() + j || std::fabs(value) < kTiny) {
          throw CCalcException("获取操作数失败", static_cast<int>(i), 5);
        }
      }
      tokens_.push_back({kNumber, value, 0, 0});
      i = j;
    } else if (c == '!') {
      tokens_.push_back({kFactorial, 0, c, 0});
      ++i;
    } else if (c == '(') {
      tokens_.push_back({kLeftParen, 0, c, 0});
      ++i;
    } else if (c == ')') {
      tokens_.push_back({kRightParen, 0, c, 0});
      ++i;
    } else if (IsOperatorChar(c)) {
      tokens_.push_back({kOperator, 0, c, 0});
      ++i;
    } else {
      // The current character is never one that ends a name, so j moves on by at least one and the
      // outer loop cannot stall. A number without a leading digit, such as ".5", also ends up here
      // and is refused as an unknown name.
      size_t j = i;
      while (j < n && !EndsName(s[j])) ++j;
      const std::string name = s.substr(i, j - i);
      int function = -1;
      for (size_t f = 0; f < kFunctionNames.size(); ++f) {
        if (name == kFunctionNames[f]) function = static_cast<int>(f);
      }
      if (function < 0) throw CCalcException("wrong input: --> " + name + " <--", static_cast<int>(i), 2);
      tokens_.push_back({kFunction, 0, 0, function});
      i = j;
    }
    previous = s[i - 1];
  }
}

void CCalcExpression::CheckOrder() const {
  if (tokens_.empty()) throw CCalcException("表达式不能为空", 0, 7);
  const Token& first = tokens_.front();
  const bool bad_first = first.type == kRightParen || first.type == kFactorial ||
                         (first.type == kOperator && first.symbol != '+' && first.symbol != '-');
  if (bad_first) throw CCalcException("Syntax error: --> " + TokenText(first) + " <--", 0, 6);
  for (size_t k = 0; k + 1 < tokens_.size(); ++k) {
    const Token& a = tokens_[k];
    const Token& b = tokens_[k + 1];
    // Holds the types that may follow a, combined as bits; this works only while every token type
    // is a bit of its own. There is no implied multiplication, so "2(3)" and "(2)3" are refused,
    // and so is "3!!".
    int allowed = 0;
    switch (a.type) {
      case kLeftParen:
      case kOperator: allowed = kLeftParen | kNumber | kFunction; break;
      case kRightParen:
      case kNumber: allowed = kRightParen | kOperator | kFactorial; break;
      case kFunction: allowed = kLeftParen | kNumber; break;
      case kFactorial: allowed = kRightParen | kOperator; break;
    }
    if ((allowed & b.type) == 0) {
      throw CCalcException("Syntax error: --> " + TokenText(a) + TokenText(b) + " <--",
                           static_cast<int>(k), 6);
    }
  }
  const Token& last = tokens_.back();
  if (last.type == kLeftParen || last.type == kOperator || last.type == kFunction) {
    throw CCalcException("Syntax error: --> " + TokenText(last) + " <--",
                         static_cast<int>(tokens_.size() - 1), 6);
  }
}

double CCalcExpression::Compute() const {
  std::vector<double> numbers;
  std::vector<Token> ops;
  for (size_t k = 0; k < tokens_.size(); ++k) {
    const Token& t = tokens_[k];
    switch (t.type) {
      case kNumber: numbers.push_back(t.number); break;
      case kLeftParen:
      case kFunction: ops.push_back(t); break;
      case kFactorial:
        // The order check puts a number or a group before every "!".
        numbers.back() = Factorial(numbers.back());
        break;
      case kOperator:
        // A sign with nothing before it (a leading "-" before "(" or a
        // function) negates what follows: it works on a 0.
        if (k == 0) numbers.push_back(0);
        // Applying entries of equal rank first groups from the left: 8-3-2 is 3, and 2^3^2 is 8^2
        // = 64. In 2+3*4 the waiting "+" ranks lower than "*", so it stays until the end and the
        // result is 14.
        while (!ops.empty() && ops.back().type != kLeftParen && Precedence(ops.back()) >= Precedence(t)) {
          ApplyTop(ops, numbers);
        }
        ops.push_back(t);
        break;
      case kRightParen:
        while (!ops.empty() && ops.back().type != kLeftParen) ApplyTop(ops, numbers);
        if (!ops.empty()) ops.pop_back();
        // A function before the group is applied as soon as the group closes, so a following "!"
        // sees its result: sqrt(9)! is 3! = 6.
        if (!ops.empty() && ops.back().type == kFunction) ApplyTop(ops, numbers);
        break;
    }
  }
  while (!ops.empty()) {
    if (ops.back().type == kLeftParen) {
      ops.pop_back();
      continue;
    }
    ApplyTop(ops, numbers);
  }
  // One number must remain as the result; any other count means that operands and operators did
  // not match up.
  if (numbers.size() != 1) throw CCalcException("获取操作数失败", 0, 5);
  return numbers.back();
}

std::string FormatCalcResult(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Up to 309 integer digits, a point and six decimals.
  char buffer[400];
  // The longest text is a sign, 309 digits, a point and six decimals, 317 characters in all, so
  // the buffer cannot run out and the error code is not checked. For example, 2.5 gives
  // "2.500000".
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, end.ptr);
}
