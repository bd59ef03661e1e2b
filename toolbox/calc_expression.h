#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// A problem found in a calculator expression. The calculator shows only the
// message; the position (a character or token index) and the code are for
// the program's own use.
class CCalcException : public std::runtime_error {
 public:
  // 0 arithmetic, 1 parentheses, 2 operator or name, 3 character, 4 decimal
  // point, 5 operand, 6 syntax, 7 empty.
  CCalcException(const std::string& message, int position, int code)
      : std::runtime_error(message), position_(position), code_(code) {}
  int Position() const { return position_; }
  int Code() const { return code_; }

 private:
  int position_;
  int code_;
};

// The calculator's evaluator: checks an expression's characters and
// parentheses, splits it into tokens, checks their order and evaluates with
// precedence ("+" "-" 1, "*" "/" 2, "^" 3, functions 4, all grouping from
// the left; "!" applies at once). Numbers are read and written without the
// locale. Every problem is thrown as a CCalcException.
class CCalcExpression {
 public:
  enum TokenType { kLeftParen = 1, kRightParen = 2, kNumber = 4, kOperator = 8, kFunction = 16, kFactorial = 32 };
  enum Function { kSin = 0, kCos, kTan, kLog, kLn, kSqrt };
  struct Token {
    TokenType type;
    double number = 0;   // kNumber
    char symbol = 0;     // parentheses, operators, "!"
    int function = 0;    // kFunction
  };

  // Blanks and tabs are removed from the text.
  explicit CCalcExpression(const std::string& text);

  const std::string& Text() const { return expression_; }
  double Evaluate();
  // The tokens of the last evaluation.
  const std::vector<Token>& Tokens() const { return tokens_; }

  // How a token shows in a message: itself, a number with up to six
  // significant digits, a function by its name.
  static std::string TokenText(const Token& token);

 private:
  void CheckCharacters() const;
  void CheckParentheses() const;
  void Tokenize();
  void CheckOrder() const;
  double Compute() const;

  std::string expression_;
  std::vector<Token> tokens_;
};

// A result as the calculator shows it: six decimals, a point whatever the
// locale.
std::string FormatCalcResult(double value);
