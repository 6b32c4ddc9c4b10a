--- replacement strings
return ("hello world"):gsub("o", "0"), ("hello world"):gsub("l+", "L"), ("abc"):gsub("", "-")
--- whole match and captures in the replacement
return ("hello world"):gsub("(%w+)", "<%1>"), ("abc"):gsub("b", "%0%0%0"), ("abc"):gsub("(b)", "%%%1%%")
--- swapped captures
return ("key = value"):gsub("(%w+)%s*=%s*(%w+)", "%2 = %1")
--- position captures in the replacement
return ("abc"):gsub("()b()", "%1-%2"), ("aaa"):gsub("()", "%1")
--- escapes that are no captures
return ("abc"):gsub("b", "%x"), ("abc"):gsub("b", "%%"), ("abc"):gsub("b", "%")
--- a replacement that is a number
return ("abc"):gsub("b", 7), ("a1b2"):gsub("%d", 0.5), ("x"):gsub("x", 1e100)
--- a replacement table
local t = {hello = "HELLO", world = false, x = 42}
return ("hello world x y"):gsub("%w+", t)
--- a replacement table with captures
local t = {a = "1", b = "2"}
return ("a=b"):gsub("(%w)=(%w)", t)
--- a replacement table with a metatable
local t = setmetatable({}, {__index = function(_, k) return k:upper() end})
return ("abc def"):gsub("%w+", t)
--- a replacement function
return ("hello world"):gsub("%w+", function(w) return w:reverse() end)
--- a replacement function given every capture
return ("a=1, b=2"):gsub("(%w+)=(%w+)", function(k, v) return v .. k end)
--- a replacement function given position captures
return ("abc"):gsub("()(%w)", function(p, c) return p .. c end)
--- a replacement function that keeps the match
return ("abc"):gsub("%w", function(c) if c == "b" then return nil end return c .. c end), ("abc"):gsub("%w", function() return false end)
--- a replacement function that returns a number
return ("a b"):gsub("%w", function(c) return #c + 0.5 end)
--- a replacement function called for empty matches
local calls = {}
local r = ("ab"):gsub("x*", function(m) calls[#calls + 1] = "[" .. m .. "]" return "-" end)
return r, table.concat(calls)
--- replacement values that are wrong
return pcall(string.gsub, "abc", "%w", {a = {}}), pcall(string.gsub, "abc", "%w", function() return true end)
--- a replacement of the wrong type
return pcall(string.gsub, "a", "a", true), pcall(string.gsub, "a", "a")
--- a capture index too high in the replacement
return pcall(string.gsub, "a", "a", "%2"), pcall(string.gsub, "a", "(a)", "%2")
--- counts of replacements
return ("aaaa"):gsub("a", "b", 2), ("aaaa"):gsub("a", "b", 0), ("aaaa"):gsub("a", "b", -1), ("aaaa"):gsub("a", "b", 2.7)
--- huge counts of replacements
return ("abc"):gsub(".", "x", 2^31), ("abc"):gsub(".", "x", 2^32 + 1), ("abc"):gsub(".", "x", 2^53), ("abc"):gsub(".", "x", -2^31)
--- a count that is not a number
return pcall(string.gsub, "a", "a", "b", "x"), ("aaa"):gsub("a", "b", "2")
--- anchored replacement
return ("aaa"):gsub("^a", "b"), ("baa"):gsub("^a", "b"), ("aaa"):gsub("^", ">")
--- anchored empty match
return ("abc"):gsub("^x*", "-"), ("abc"):gsub("x*$", "-")
--- empty matches between characters
return ("abc"):gsub("%w*", "-"), ("a,b"):gsub(",*", "|")
--- balanced and frontier replacements
return ("x(a)(b)y"):gsub("%b()", ""), ("the end"):gsub("%f[%w]%w", string.upper)
--- replacing with the matched text's captures of a back reference
return ("aa bb cd"):gsub("(%w)%1", "<%1>")
--- a long replacement string
return #(("abc"):gsub("b", ("x"):rep(10000))), #(("ab"):rep(1000):gsub("a", "%0%0"))
--- replacing over a long subject
local s = ("word "):rep(2000)
local r, n = s:gsub("%w+", "%0!")
return #r, n
--- gsub with a string method call
local s = "a-b-c"
return s:gsub("-", "+"), s
--- gsub on numbers
return (12321):gsub("2", "x"), string.gsub(1.5, "%.", ",")
--- gsub with a pattern of embedded zeros
return ("a\0b"):gsub("%z", "0"), ("a\0b\0"):gsub("\0", "")
--- gsub argument errors named as the script calls them
local ok, e = pcall(function() local r = ("a"):gsub() end)
local ok2, e2 = pcall(function() local r = string.gsub("a", "a", nil) end)
return e, e2
--- errors from the replacement function keep their position
local ok, e = pcall(function()
  return ("a"):gsub("a", function()
    error("inside")
  end)
end)
return e
--- gsub with a replacement function that yields in a coroutine
local co = coroutine.create(function() return (("ab"):gsub(".", function(c) return coroutine.yield(c) end)) end)
return coroutine.resume(co)
