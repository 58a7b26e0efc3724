-- String building: joining numbers and separators into growing strings.
local function run(rounds)
  local total = 0
  for r = 0, rounds - 1 do
    local s = ""
    for i = 0, 99 do s = s .. i .. "," end
    total = total + #s
  end
  return total
end
print("string: " .. run(20000))
