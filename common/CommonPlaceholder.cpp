// Keeps the library non-empty until its first routine lands.
namespace common { void placeholder() {} }
