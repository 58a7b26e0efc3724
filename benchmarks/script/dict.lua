-- Dicts: inserting string keys, then looking them up.
local function run(n)
  local d = {}
  for i = 0, n - 1 do d["k" .. i] = i end
  local s = 0
  for i = 0, n - 1 do s = s + d["k" .. i] end
  return s
end
print("dict: " .. run(200000))
