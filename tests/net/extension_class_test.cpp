// The extension records: defaults, lists and their resizing, look-ups.
#include "net/extension_class.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

TEST(ExtensionRecords, NewRecordsHoldTheirDefaults) {
  CExtensionFunction function;
  EXPECT_EQ(function.Name(), nullptr);
  EXPECT_EQ(function.ExternalName(), nullptr);
  EXPECT_EQ(function.Kind(), 0);
  EXPECT_EQ(function.ArgumentCount(), -1);
  EXPECT_EQ(function.ReturnType(), 2);
  for (int32_t i = -1; i <= 16; ++i) EXPECT_EQ(function.ArgumentType(i), 2) << i;
  // Places outside the 16 are neither read nor written.
  function.SetArgumentType(20, 1);
  function.SetArgumentType(-1, 1);
  function.SetArgumentType(15, 1);
  EXPECT_EQ(function.ArgumentType(20), 2);
  EXPECT_EQ(function.ArgumentType(16), 2);
  EXPECT_EQ(function.ArgumentType(15), 1);

  CExtensionFile file;
  EXPECT_EQ(file.Filename(), nullptr);
  EXPECT_EQ(file.Kind(), 0);
  EXPECT_EQ(file.FunctionCount(), 0);
  EXPECT_EQ(file.ConstantCount(), 0);
  EXPECT_EQ(file.Function(0), nullptr);
  CExtensionConstant constant;
  EXPECT_EQ(constant.Name(), nullptr);
  EXPECT_EQ(constant.Value(), nullptr);
}

TEST(ExtensionRecords, APackageIsNamedTempAndANumberBelow999) {
  const std::regex pattern("temp([0-9]+)");
  std::set<std::string> names;
  for (int i = 0; i < 300; ++i) {
    CExtensionPackage package;
    std::cmatch match;
    ASSERT_TRUE(std::regex_match(package.Name(), match, pattern)) << package.Name();
    EXPECT_LT(std::stoi(match[1]), 999);
    names.insert(package.Name());
  }
  EXPECT_GT(names.size(), 100u) << "the numbers come from the random generator";
  // A reset drops the texts and the files and names it anew.
  CExtensionPackage package;
  package.SetName("kept?");
  package.SetSecondText("second");
  package.SetFileCount(2);
  package.Reset();
  EXPECT_TRUE(std::regex_match(package.Name(), pattern));
  EXPECT_EQ(package.SecondText(), nullptr);
  EXPECT_EQ(package.FileCount(), 0);
}

TEST(ExtensionRecords, ResizingDestroysTheTailAndMakesFreshRecords) {
  CExtensionFile file;
  file.SetFunctionCount(5);
  for (int32_t i = 0; i < 5; ++i) {
    file.Function(i)->SetName(("f" + std::to_string(i)).c_str());
    file.Function(i)->SetArgumentCount(3);
    file.Function(i)->SetArgumentType(0, 1);
  }
  file.SetFunctionCount(2);
  EXPECT_EQ(file.FunctionCount(), 2);
  EXPECT_EQ(file.Function(2), nullptr);
  file.SetFunctionCount(5);
  EXPECT_STREQ(file.Function(1)->Name(), "f1");
  EXPECT_EQ(file.Function(1)->ArgumentCount(), 3);
  for (int32_t i = 2; i < 5; ++i) {
    EXPECT_EQ(file.Function(i)->Name(), nullptr) << i;
    EXPECT_EQ(file.Function(i)->ArgumentCount(), -1) << i;
    EXPECT_EQ(file.Function(i)->ArgumentType(0), 2) << i;
  }
  file.SetConstantCount(-3);
  EXPECT_EQ(file.ConstantCount(), 0);
  file.SetFunctionCount(-3);
  EXPECT_EQ(file.FunctionCount(), 0);
  EXPECT_EQ(file.Function(0), nullptr);
  CExtensionPackage package;
  package.SetFileCount(-3);
  EXPECT_EQ(package.FileCount(), 0);
  EXPECT_EQ(package.File(0), nullptr);
}

TEST(ExtensionRecords, FindFunctionTakesTheFirstExactName) {
  CExtensionPackage package;
  package.SetFileCount(2);
  for (int32_t f = 0; f < 2; ++f) {
    CExtensionFile* file = package.File(f);
    file->SetFunctionCount(2);
    file->Function(0)->SetName("shared");
    file->Function(0)->SetId(10 + f);
    file->Function(1)->SetName(f == 0 ? "only_first" : "only_second");
    file->Function(1)->SetId(20 + f);
  }
  EXPECT_EQ(package.FindFunction("shared")->Id(), 10);
  EXPECT_EQ(package.FindFunction("only_second")->Id(), 21);
  EXPECT_EQ(package.File(1)->FindFunction("shared")->Id(), 11);
  EXPECT_EQ(package.FindFunction("Shared"), nullptr);
  EXPECT_EQ(package.FindFunction("share"), nullptr);
  EXPECT_EQ(package.FindFunction(nullptr), nullptr);
  // An unnamed function matches nothing.
  package.File(0)->SetFunctionCount(3);
  EXPECT_EQ(package.FindFunction(""), nullptr);
}
