-- Arrays: appending items, then reading them back by index.
local function run(n, rounds)
  local a = {}
  for i = 0, n - 1 do a[#a + 1] = i * 2 end
  local s = 0
  for r = 0, rounds - 1 do for i = 0, n - 1 do s = s + a[i + 1] end end
  return s
end
print("array: " .. run(1000000, 15))
