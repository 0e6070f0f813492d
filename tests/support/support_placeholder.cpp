// Keeps the support library non-empty.
namespace tw::test { void support_placeholder() {} }
