-- Runs the cases of a corpus text and describes, one line a case, what each
-- gave. The same text runs in the stock lua5.1 and luajit programs and in the
-- editor's script states, and the descriptions are compared byte for byte.
--
-- A corpus text is a list of cases, each headed by a line "--- <name>"; a
-- name ending in " [full]" marks a case that needs the libraries a script
-- state with every library has (it is left out where `restricted` is true).
-- Each case is compiled with the chunk name "=cases" (so positions read
-- "cases:<line>:") and run through pcall; its results are described in
-- order. Strings are quoted with every byte outside printable ASCII written
-- as \ddd; tables, functions, threads and userdata, whose addresses differ
-- from run to run, are named by kind and by the order in which the case's
-- results show them; the address in a text such as "table: 0x55d0c8" is
-- written as ADDRESS.
local function runCases(text, restricted)
  local find, sub, byte, format, rep = string.find, string.sub, string.byte, string.format, string.rep
  local concat, type, tostring, select, pcall, loadstring = table.concat, type, tostring, select, pcall, loadstring

  local function quote(s)
    local out = {}
    for i = 1, #s do
      local b = byte(s, i)
      if b == 92 then
        out[i] = "\\\\"
      elseif b == 34 then
        out[i] = "\\\""
      elseif b < 32 or b > 126 then
        out[i] = format("\\%03d", b)
      else
        out[i] = sub(s, i, i)
      end
    end
    return '"' .. concat(out) .. '"'
  end

  -- Addresses follow "table: ", "function: ", "thread: " or "userdata: ".
  local function withoutAddresses(s)
    local out, at = {}, 1
    while true do
      local first, last = find(s, ": 0x", at, true)
      if not first then break end
      local digits = last + 1
      while digits <= #s and find(sub(s, digits, digits), "^[0-9a-fA-F]$") do digits = digits + 1 end
      local word = first
      while word > 1 and find(sub(s, word - 1, word - 1), "^[a-z]$") do word = word - 1 end
      local kind = sub(s, word, first - 1)
      out[#out + 1] = sub(s, at, first - 1)
      if digits > last + 1 and (kind == "table" or kind == "function" or kind == "thread" or kind == "userdata") then
        out[#out + 1] = ": ADDRESS"
      else
        out[#out + 1] = sub(s, first, digits - 1)
      end
      at = digits
    end
    out[#out + 1] = sub(s, at)
    return concat(out)
  end

  local function describe(value, seen)
    local kind = type(value)
    if kind == "string" then
      return quote(withoutAddresses(value))
    elseif kind == "number" or kind == "boolean" or kind == "nil" then
      return tostring(value)
    end
    if not seen[value] then
      seen.count = seen.count + 1
      seen[value] = seen.count
    end
    return kind .. "#" .. seen[value]
  end

  local function describeAll(seen, ...)
    local parts = {tostring(select("#", ...))}
    for i = 1, select("#", ...) do
      parts[#parts + 1] = describe((select(i, ...)), seen)
    end
    return concat(parts, " ")
  end

  -- The cases: a header line, then the case's lines up to the next header.
  local cases = {}
  local at = 1
  while at <= #text do
    local lineEnd = find(text, "\n", at, true) or #text + 1
    local line = sub(text, at, lineEnd - 1)
    if sub(line, 1, 4) == "--- " then
      cases[#cases + 1] = {name = sub(line, 5), lines = {}}
    elseif #cases > 0 then
      local lines = cases[#cases].lines
      lines[#lines + 1] = line
    end
    at = lineEnd + 1
  end

  local out = {}
  for _, case in ipairs(cases) do
    local full = sub(case.name, -7) == " [full]"
    if not (full and restricted) then
      local chunk, problem = loadstring(concat(case.lines, "\n"), "=cases")
      local seen = {count = 0}
      local result
      if chunk then
        result = describeAll(seen, pcall(chunk))
      else
        result = "compile " .. describe(problem, seen)
      end
      out[#out + 1] = case.name .. ": " .. result
    end
  end
  return concat(out, "\n") .. "\n"
end
